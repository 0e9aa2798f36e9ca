/*
 * Edits one or two templates kept in TTemplateEditor objects; the page lays out the controls and
 * forwards each click to the editor of the current tab. FEditors holds the post's editor at index
 * 0 and, after AddDescription, the description's editor at index 1. FCurrent picks which of them
 * Editor() and Current() return, and the tab bar changes FCurrent through ShowTemplateOf. Each
 * successful edit goes through TemplateEdited, which redraws the list, recounts the length when
 * asked, and calls the template-changed callback. Most handlers run under RunLogged with a label
 * built from the button's object name; separators and delete run under RunShown instead.
 */
#include "options/template_editor_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "options/handler_guard.h"

namespace tobrel {

namespace {

// Passes the explicit length, so the conversion does not rely on a terminating null.
QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Object names come from the controls table, so each page's buttons carry their own names, which
// Label then turns into error labels.
QPushButton* MakeButton(const char* name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Index i here matches index i of controls.Radio and of the Choices table in AddSeparatorClick;
// the three lists must stay in the same order.
const char* const RadioCaptions[4] = {"半角空白", "全角空白", "カンマ", "改行"};

} // namespace

TTemplateEditorPage::TTemplateEditorPage(const TTemplateEditorControls& controls,
                                         TTemplateEditor editor, const TFieldList& countBase,
                                         std::function<void()> showExample, QWidget* parent)
    : QWidget(parent), FEditors{std::move(editor)}, FCountBase(countBase),
      FShowExample(std::move(showExample)), FCountOperation(controls.CountOperation) {
    setObjectName(QString::fromLatin1(controls.Page));

    // Source list of item names.
    auto* sourceGroup = new QGroupBox(QString::fromUtf8(controls.SourceCaption), this);
    SourceList = new QListWidget(sourceGroup);
    SourceList->setObjectName(QString::fromLatin1(controls.SourceList));
    SourceList->setSelectionMode(QAbstractItemView::SingleSelection);
    // Works here because FEditors was already filled in the initializer list and SourceList
    // exists; the list is filled from the current editor's source items.
    ShowSourceItems();
    auto* sourceLayout = new QVBoxLayout(sourceGroup);
    sourceLayout->addWidget(SourceList);

    // Literal text.
    auto* literalGroup = new QGroupBox(QStringLiteral("文字情報"), this);
    LiteralBox = new QLineEdit(literalGroup);
    LiteralBox->setObjectName(QString::fromLatin1(controls.LiteralBox));
    auto* literalLayout = new QVBoxLayout(literalGroup);
    literalLayout->addWidget(LiteralBox);

    // Separators.
    auto* separatorGroup = new QGroupBox(QStringLiteral("区切り文字"), this);
    auto* radios = new QButtonGroup(separatorGroup);
    auto* separatorLayout = new QGridLayout(separatorGroup);
    for (int i = 0; i < 4; ++i) {
        Radio[i] = new QRadioButton(QString::fromUtf8(RadioCaptions[i]), separatorGroup);
        Radio[i]->setObjectName(QString::fromLatin1(controls.Radio[i]));
        radios->addButton(Radio[i]);
        // Places the radios two per row, with row i / 2 and column i % 2; for example, index 3
        // lands in row 1, column 1.
        separatorLayout->addWidget(Radio[i], i / 2, i % 2);
    }
    // One radio is checked from the start and the button group keeps them exclusive, so
    // AddSeparatorClick finds a checked radio.
    Radio[0]->setChecked(true);

    // The template.
    auto* templateGroup = new QGroupBox(QStringLiteral("選択された項目"), this);
    TemplateTabs = new QTabBar(templateGroup);
    TemplateTabs->setObjectName(QString::fromLatin1(controls.TemplateList) + QStringLiteral("Tabs"));
    TemplateTabs->addTab(QStringLiteral("投稿文"));
    TemplateTabs->addTab(QStringLiteral("画像の説明"));
    TemplateTabs->setDrawBase(false);
    // Stays hidden until AddDescription adds a second editor; with only one editor there is
    // nothing for the tabs to switch to.
    TemplateTabs->hide();
    TemplateList = new QListWidget(templateGroup);
    TemplateList->setObjectName(QString::fromLatin1(controls.TemplateList));
    TemplateList->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* templateLayout = new QVBoxLayout(templateGroup);
    templateLayout->addWidget(TemplateTabs);
    templateLayout->addWidget(TemplateList);

    AddItemButton = MakeButton(controls.AddItem, QStringLiteral("追加 →"), this);
    DeleteButton = MakeButton(controls.Delete, QStringLiteral("← 削除"), this);
    AddLiteralButton = MakeButton(controls.AddLiteral, QStringLiteral("追加 →"), this);
    AddSeparatorButton = MakeButton(controls.AddSeparator, QStringLiteral("追加 →"), this);
    UpButton = MakeButton(controls.Up, QStringLiteral("↑"), this);
    DownButton = MakeButton(controls.Down, QStringLiteral("↓"), this);
    ExampleButton = MakeButton(controls.Example, QStringLiteral("出力例"), this);
    for (QPushButton* button : {AddItemButton, DeleteButton, AddLiteralButton, AddSeparatorButton})
        button->setFixedWidth(80);
    for (QPushButton* button : {UpButton, DownButton})
        button->setFixedWidth(36);
    ExampleButton->setMinimumWidth(88);

    CountLabel = new QLabel(QStringLiteral("文字数:"), this);
    CountLabel->setObjectName(QString::fromLatin1(controls.CountLabel));

    // Add and delete between the source and the template, each add button
    // beside the group it adds from.
    auto* itemButtons = new QVBoxLayout;
    itemButtons->addStretch(1);
    itemButtons->addWidget(AddItemButton);
    itemButtons->addSpacing(12);
    itemButtons->addWidget(DeleteButton);
    itemButtons->addStretch(1);

    auto* moveButtons = new QVBoxLayout;
    moveButtons->addStretch(1);
    moveButtons->addWidget(UpButton);
    moveButtons->addWidget(DownButton);
    moveButtons->addStretch(1);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(0, 1);
    grid->addWidget(sourceGroup, 0, 0);
    grid->addLayout(itemButtons, 0, 1);
    grid->addWidget(literalGroup, 1, 0);
    grid->addWidget(AddLiteralButton, 1, 1, Qt::AlignVCenter);
    grid->addWidget(separatorGroup, 2, 0);
    grid->addWidget(AddSeparatorButton, 2, 1, Qt::AlignVCenter);
    // The template group spans all three rows in column 2, with the up and down buttons beside it
    // in column 3; columns 0 and 2 share the extra width.
    grid->addWidget(templateGroup, 0, 2, 3, 1);
    grid->addLayout(moveButtons, 0, 3, 3, 1);

    SwitchArea = new QHBoxLayout;
    SwitchArea->setSpacing(16);

    auto* bottom = new QHBoxLayout;
    bottom->addLayout(SwitchArea);
    bottom->addStretch(1);
    bottom->addWidget(CountLabel);
    bottom->addSpacing(12);
    bottom->addWidget(ExampleButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(bottom);

    connect(AddItemButton, &QPushButton::clicked, this, &TTemplateEditorPage::AddItemClick);
    connect(AddLiteralButton, &QPushButton::clicked, this, &TTemplateEditorPage::AddLiteralClick);
    connect(AddSeparatorButton, &QPushButton::clicked, this,
            &TTemplateEditorPage::AddSeparatorClick);
    connect(DeleteButton, &QPushButton::clicked, this, &TTemplateEditorPage::DeleteClick);
    connect(DownButton, &QPushButton::clicked, this, &TTemplateEditorPage::DownClick);
    connect(UpButton, &QPushButton::clicked, this, &TTemplateEditorPage::UpClick);
    connect(ExampleButton, &QPushButton::clicked, this, &TTemplateEditorPage::ExampleClick);

    connect(TemplateList, &QListWidget::itemSelectionChanged, this,
            &TTemplateEditorPage::TemplateListSelectionChange);
    // The tab index is used directly as the FEditors index: 0 is the post's template and 1 is the
    // description's.
    connect(TemplateTabs, &QTabBar::currentChanged, this, &TTemplateEditorPage::ShowTemplateOf);

    // Fills the template list from editor 0; the count label keeps its plain caption until
    // CountTweetChar runs.
    ShowTemplate();
}

void TTemplateEditorPage::AddDescription(TTemplateEditor description) {
    // Drops every editor after the first before appending, so a second call replaces the
    // description rather than adding a third editor.
    FEditors.erase(FEditors.begin() + 1, FEditors.end());
    FEditors.push_back(std::move(description));
    TemplateTabs->show();
}

void TTemplateEditorPage::ShowTemplateOf(int index) {
    // Ignores out-of-range indices (for example 1 when there is no description) and the index
    // already shown. That check also makes a repeated call for the same tab do nothing.
    if (index < 0 || index >= static_cast<int>(FEditors.size()) || index == FCurrent)
        return;
    FCurrent = index;
    {
        // The blocker stops setCurrentIndex from emitting currentChanged back into this method
        // when the call comes from code rather than from the tab bar.
        const QSignalBlocker blocker(TemplateTabs);
        TemplateTabs->setCurrentIndex(index);
    }
    // The source items, entries and count all depend on the current editor, so all three are
    // redrawn after FCurrent changes.
    ShowSourceItems();
    ShowTemplate();
    CountTweetChar();
}

void TTemplateEditorPage::ShowSourceItems() {
    SourceList->clear();
    for (const std::string& name : Editor().SourceItems())
        SourceList->addItem(FromUtf8(name));
}

void TTemplateEditorPage::Refresh() {
    // The settings may have replaced the templates: an old selection means nothing.
    for (TTemplateEditor& editor : FEditors)
        editor.Select(-1);
    ShowTemplate();
}

void TTemplateEditorPage::ShowTemplate() {
    // Blocked so that clear and setCurrentRow do not fire itemSelectionChanged and write a passing
    // selection back into the editor through TemplateListSelectionChange.
    const QSignalBlocker blocker(TemplateList);
    TemplateList->clear();
    for (const std::string& entry : Editor().Entries())
        TemplateList->addItem(FromUtf8(entry));
    const int selected = Editor().Selected();
    if (selected >= 0) {
        // The editor's selected index is copied back into the list after each redraw, so an entry
        // just moved up or down stays selected and scrolled into view.
        TemplateList->setCurrentRow(selected);
        TemplateList->scrollToItem(TemplateList->item(selected));
    }
}

void TTemplateEditorPage::TemplateListSelectionChange() {
    const QList<QListWidgetItem*> items = TemplateList->selectedItems();
    // Copies the list's selection into the editor, whose delete and move calls act on that
    // selection; an empty selection becomes -1.
    Current().Select(items.isEmpty() ? -1 : TemplateList->row(items.first()));
}

std::string TTemplateEditorPage::Label(const QPushButton* button) const {
    // For example, a button named "Button6" gives "TOptionsForm.Button6Click".
    return "TOptionsForm." + button->objectName().toStdString() + "Click";
}

void TTemplateEditorPage::TemplateEdited(bool countChanged) {
    ShowTemplate();
    if (countChanged)
        CountTweetChar();
    if (FTemplateChanged)
        FTemplateChanged();
}

void TTemplateEditorPage::CountTweetChar() {
    // The label is set only after the editor has returned its caption, so if building the caption
    // fails, the old text stays.
    RunLogged(FCountOperation,
              [this] { CountLabel->setText(FromUtf8(Editor().CountCaption(FCountBase))); });
}

void TTemplateEditorPage::AddItemClick() {
    RunLogged(Label(AddItemButton), [this] {
        const QList<QListWidgetItem*> items = SourceList->selectedItems();
        // Nothing is selected in the source list, so there is nothing to add.
        if (items.isEmpty())
            return;
        // The core editor decides whether the item can be added; only a true result redraws the
        // list and notifies.
        if (Current().AddItemName(SourceList->row(items.first()))) {
            TemplateEdited(true);
        }
    });
}

void TTemplateEditorPage::AddLiteralClick() {
    RunLogged(Label(AddLiteralButton), [this] {
        const TLiteralResult result = Current().AddLiteral(LiteralBox->text().toStdString());
        if (result == TLiteralResult::Added) {
            TemplateEdited(true);
        } else if (const std::string message = LiteralMessage(result); !message.empty()) {
            QMessageBox::warning(this, QStringLiteral("Tobrel"), FromUtf8(message));
        }
    });
}

void TTemplateEditorPage::AddSeparatorClick() {
    // Runs under RunShown, given this page, rather than under a logged label like the other
    // handlers.
    RunShown(this, [this] {
        static const TSeparatorChoice Choices[4] = {
            TSeparatorChoice::HalfSpace, TSeparatorChoice::FullSpace, TSeparatorChoice::Comma,
            TSeparatorChoice::LineBreak};
        // Only the first checked radio is used, and the lambda returns after it whether or not the
        // add succeeded.
        for (int i = 0; i < 4; ++i) {
            if (Radio[i]->isChecked()) {
                if (Current().AddSeparator(Choices[i])) {
                    TemplateEdited(true);
                }
                return;
            }
        }
    });
}

void TTemplateEditorPage::DeleteClick() {
    RunShown(this, [this] {
        if (Current().DeleteSelected()) {
            TemplateEdited(true);
        }
    });
}

void TTemplateEditorPage::DownClick() {
    RunLogged(Label(DownButton), [this] {
        if (Current().MoveDown())
            TemplateEdited(false);
    });
}

void TTemplateEditorPage::UpClick() {
    RunLogged(Label(UpButton), [this] {
        if (Current().MoveUp())
            TemplateEdited(false);
    });
}

void TTemplateEditorPage::ExampleClick() {
    RunLogged(Label(ExampleButton), [this] {
        // Does nothing when no example callback was given.
        if (FShowExample)
            FShowExample();
    });
}

} // namespace tobrel
