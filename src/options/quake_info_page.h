#pragma once

// The "地震情報" page (TabSheet9): the template editors of earthquake
// information (record type 6) and tsunami information (type 7), each on a tab
// of its own with its switch and its send rules below the editor, and those
// of tsunami observations, long-period ground motion and the Nankai Trough
// (later_info_pages.h), whose length tables the page holds itself. Each needs
// the bulletin options, its length table (MakeCountBaseQuakeInfo or
// MakeCountBaseTsunamiInfo) and the composer, whose example "出力例" shows.
// The program calls Refresh after reading the settings and CountTweetChar
// once the window is created.

#include <functional>
#include <vector>

#include <QWidget>

#include "bulletin/bulletin_options.h"
#include "bulletin/field_list.h"
#include "options/later_info_pages.h"
#include "options/template_editor_page.h"

class QCheckBox;
class QComboBox;
class QTabWidget;

namespace tobrel {

class TBulletinComposer;

// The earthquake information editor: "地震情報を投稿する" and the lowest
// maximum intensity posted.
class TQuakeInfoTemplatePage : public TTemplateEditorPage {
public:
    TQuakeInfoTemplatePage(TBulletinOptions& options, const TFieldList& countBase,
                           TBulletinComposer& composer, QWidget* parent = nullptr);

    void Refresh() override;

    QCheckBox* QuakeInfoEnabledBox;      // "地震情報を投稿する"
    QComboBox* QuakeInfoMinIntensityBox; // "最大震度" 1 ... 7, "以上"

private:
    TBulletinOptions& FOptions;
};

// The tsunami information editor: "津波情報を投稿する" and "津波予報も投稿する".
class TTsunamiInfoTemplatePage : public TTemplateEditorPage {
public:
    TTsunamiInfoTemplatePage(TBulletinOptions& options, const TFieldList& countBase,
                             TBulletinComposer& composer, QWidget* parent = nullptr);

    void Refresh() override;

    QCheckBox* TsunamiInfoEnabledBox; // "津波情報を投稿する"
    QCheckBox* TsunamiForecastBox;    // "津波予報（若干の海面変動）も投稿する"

private:
    TBulletinOptions& FOptions;
};

class TQuakeInfoPage : public QWidget {
public:
    TQuakeInfoPage(TBulletinOptions& options, const TFieldList& quakeCountBase,
                   const TFieldList& tsunamiCountBase, TBulletinComposer& composer,
                   QWidget* parent = nullptr);

    // Shows the templates, switches and rules as the core holds them now.
    void Refresh();
    // Both length estimates into their count labels.
    void CountTweetChar();
    // Called after each edit that changed a template (to save it).
    void SetTemplateChanged(const std::function<void()>& templateChanged);

    QTabWidget* Tabs;
    TQuakeInfoTemplatePage* QuakeInfoSheet;
    TTsunamiInfoTemplatePage* TsunamiInfoSheet;
    TTsunamiObsTemplatePage* TsunamiObsSheet;
    TLongPeriodTemplatePage* LongPeriodSheet;
    TNankaiTemplatePage* NankaiSheet;

private:
    // Every tab, for what the page does to all of them.
    std::vector<TTemplateEditorPage*> Sheets() const;

    TFieldList FTsunamiObsCountBase;
    TFieldList FLongPeriodCountBase;
    TFieldList FNankaiCountBase;
};

} // namespace tobrel
