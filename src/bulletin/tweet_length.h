#pragma once

#include <string>

#include "bulletin/bulletin_options.h"
#include "bulletin/field_list.h"

namespace tobrel {

// The allowance tables of the length estimate, name=length, in item order.
// A failure is logged as "TOptionsForm.MakeCountBase" or
// "TOptionsForm.MakeCountBaseKMM" and the rows loaded so far are kept.
TFieldList MakeCountBase();
TFieldList MakeCountBaseKMM();
// The same for the earthquake and the tsunami information items.
TFieldList MakeCountBaseQuakeInfo();
TFieldList MakeCountBaseTsunamiInfo();
// And for tsunami observations, long-period ground motion and the Nankai Trough.
TFieldList MakeCountBaseTsunamiObs();
TFieldList MakeCountBaseLongPeriod();
TFieldList MakeCountBaseNankai();

// Estimated length of the tweet a template gives: a literal counts its text in
// UTF-16 code units, an item name its allowance from the table, anything else 0.
int EstimateTweetLength(const TTemplate& entries, const TFieldList& countBase);

// "文字数: " + n + " /140", the caption of the estimate.
std::string EstimateCaption(int n);

// Length of a plain text in UTF-16 code units (CR LF counts 2).
int TweetLength(const std::string& text);

} // namespace tobrel
