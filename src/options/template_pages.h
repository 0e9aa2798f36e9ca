#pragma once

// The "EEW" page (TabSheet2) and the "強震モニタ" page (TabSheet5): the two
// template editors with their tweet switches, each with the description
// (画像の説明) of its pictures as a second template. Each needs the bulletin options
// (its template and switches), its length table (MakeCountBase or
// MakeCountBaseKMM) and the composer, whose example call "出力例" makes. The
// program calls Refresh after reading the settings and CountTweetChar (EEW)
// or CountTweetChar2 (strong-motion) once the window is created.

#include "bulletin/bulletin_options.h"
#include "bulletin/field_list.h"
#include "options/template_editor_page.h"

class QCheckBox;

namespace tobrel {

class TBulletinComposer;

class TEewTemplatePage : public TTemplateEditorPage {
public:
    TEewTemplatePage(TBulletinOptions& options, const TFieldList& countBase,
                     TBulletinComposer& composer, QWidget* parent = nullptr);

    void Refresh() override;
    void CountTweetChar() { TTemplateEditorPage::CountTweetChar(); }

    QCheckBox* CheckBox5; // "緊急地震速報をTweetする"

    void Button6Click() { AddItemClick(); }
    void Button12Click() { AddLiteralClick(); }
    void Button14Click() { AddSeparatorClick(); }
    void Button5Click() { DeleteClick(); }
    void Button7Click() { DownClick(); }
    void Button8Click() { UpClick(); }
    void Button13Click() { ExampleClick(); }

private:
    void CheckBox5Click(bool checked);

    TBulletinOptions& FOptions;
};

class TKmmTemplatePage : public TTemplateEditorPage {
public:
    TKmmTemplatePage(TBulletinOptions& options, const TFieldList& countBase,
                     TBulletinComposer& composer, QWidget* parent = nullptr);

    void Refresh() override;
    void CountTweetChar2() { CountTweetChar(); }

    QCheckBox* CheckBox1; // "強震モニタ監視による地震検出をTweetする"
    QCheckBox* CheckBox4; // "ログのみに出力"

    void Button15Click() { AddItemClick(); }
    void Button16Click() { AddLiteralClick(); }
    void Button17Click() { AddSeparatorClick(); }
    void Button18Click() { DeleteClick(); }
    void Button19Click() { DownClick(); }
    void Button20Click() { UpClick(); }
    void Button21Click() { ExampleClick(); }

private:
    void CheckBox1Click(bool checked);
    void CheckBox4Click(bool checked);

    TBulletinOptions& FOptions;
};

} // namespace tobrel
