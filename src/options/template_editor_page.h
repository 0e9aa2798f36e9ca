#pragma once

// The template editor shared by the "EEW" and "強震モニタ" pages: the source
// list of item names, the literal box, the four separators, the template with
// its add, delete, up and down buttons, the length estimate and "出力例".
// The rules live in the core editor; this page shows its template and
// forwards the clicks. Use TEewTemplatePage and TKmmTemplatePage.
//
// A page given a description template (AddDescription) shows two tabs above
// its template, "投稿文" and "画像の説明"; every button then works on the
// template of the chosen tab.

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "bulletin/field_list.h"
#include "bulletin/template_editor.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace tobrel {

// Object names and captions of one editor's controls; the error labels of its
// handlers are "TOptionsForm." + button name + "Click".
struct TTemplateEditorControls {
    const char* Page;
    const char* SourceCaption;
    const char* SourceList;
    const char* AddItem;
    const char* LiteralBox;
    const char* AddLiteral;
    const char* Radio[4];
    const char* AddSeparator;
    const char* TemplateList;
    const char* Up;
    const char* Down;
    const char* Delete;
    const char* CountLabel;
    const char* Example;
    const char* CountOperation; // error label of the estimate
};

class TTemplateEditorPage : public QWidget {
public:
    // CountBase is the length table of the page's items, ShowExample the
    // composition of the page's sample record in example mode.
    TTemplateEditorPage(const TTemplateEditorControls& controls, TTemplateEditor editor,
                        const TFieldList& countBase, std::function<void()> showExample,
                        QWidget* parent = nullptr);

    // Shows the template and the switches as the core holds them now (after
    // the settings were read), with no entry selected. The count is left to
    // CountTweetChar.
    virtual void Refresh();
    // The length estimate into the count label; a failure keeps the caption.
    void CountTweetChar();

    // The editor of the template shown now.
    const TTemplateEditor& Editor() const { return FEditors[FCurrent]; }
    // Adds the description template (画像の説明) of the page's pictures, with
    // the tabs that choose between it and the post's template.
    void AddDescription(TTemplateEditor description);
    // Shows the post's template (0) or the description's (1).
    void ShowTemplateOf(int index);
    // Called after each edit that changed the template (to save it).
    void SetTemplateChanged(std::function<void()> templateChanged) {
        FTemplateChanged = std::move(templateChanged);
    }

    QTabBar* TemplateTabs; // "投稿文", "画像の説明"; hidden without a description
    QListWidget* SourceList;
    QPushButton* AddItemButton;
    QLineEdit* LiteralBox;
    QPushButton* AddLiteralButton;
    QRadioButton* Radio[4];
    QPushButton* AddSeparatorButton;
    QListWidget* TemplateList;
    QPushButton* UpButton;
    QPushButton* DownButton;
    QPushButton* DeleteButton;
    QLabel* CountLabel;
    QPushButton* ExampleButton;

    void AddItemClick();
    void AddLiteralClick();
    void AddSeparatorClick();
    void DeleteClick();
    void DownClick();
    void UpClick();
    void ExampleClick();

protected:
    // Where the pages put their tweet switches, below the editor.
    QHBoxLayout* SwitchArea;

private:
    void ShowTemplate();
    void ShowSourceItems();
    TTemplateEditor& Current() { return FEditors[FCurrent]; }
    // The template changed: show it, refresh the count when its length may
    // have changed, and tell the program.
    void TemplateEdited(bool countChanged);
    void TemplateListSelectionChange();
    std::string Label(const QPushButton* button) const;

    std::vector<TTemplateEditor> FEditors; // the post's, then the description's
    int FCurrent = 0;
    const TFieldList& FCountBase;
    std::function<void()> FShowExample;
    std::function<void()> FTemplateChanged;
    std::string FCountOperation;
};

} // namespace tobrel
