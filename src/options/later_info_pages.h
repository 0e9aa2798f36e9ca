#pragma once

// The tabs of the "地震情報" page for what JMA tells once the warnings are
// out: tsunami observations (record type 71), long-period ground motion (61)
// and the Nankai Trough (8), each an editor of its template with its
// switches below. The Nankai Trough information has no picture, so no
// description, and no switch: it is always posted.

#include <QWidget>

#include "bulletin/bulletin_options.h"
#include "bulletin/field_list.h"
#include "options/template_editor_page.h"

class QCheckBox;
class QComboBox;

namespace tobrel {

class TBulletinComposer;

// "津波の観測を投稿する", the height from which observations go out, and
// "各地の満潮時刻・津波到達予想時刻に関する情報も投稿する".
class TTsunamiObsTemplatePage : public TTemplateEditorPage {
public:
    TTsunamiObsTemplatePage(TBulletinOptions& options, const TFieldList& countBase,
                            TBulletinComposer& composer, QWidget* parent = nullptr);
    void Refresh() override;

    QCheckBox* TsunamiObsEnabledBox;
    QComboBox* TsunamiObsMinHeightBox; // "0.2m" ... "10m", "以上の観測点か「重要」があれば"
    QCheckBox* TideTimesBox;

private:
    TBulletinOptions& FOptions;
};

// "長周期地震動を投稿する" and the least largest class posted (1 to 4).
class TLongPeriodTemplatePage : public TTemplateEditorPage {
public:
    TLongPeriodTemplatePage(TBulletinOptions& options, const TFieldList& countBase,
                            TBulletinComposer& composer, QWidget* parent = nullptr);
    void Refresh() override;

    QCheckBox* LongPeriodEnabledBox;
    QComboBox* LongPeriodMinClassBox; // "階級1" ... "階級4"

private:
    TBulletinOptions& FOptions;
};

class TNankaiTemplatePage : public TTemplateEditorPage {
public:
    TNankaiTemplatePage(TBulletinOptions& options, const TFieldList& countBase,
                        TBulletinComposer& composer, QWidget* parent = nullptr);
};

// The heights the tsunami observation tab offers, in tenths of a metre.
inline constexpr int TsunamiObsHeights[] = {1, 2, 3, 5, 10, 20, 30, 50, 100};

} // namespace tobrel
