#pragma once

#include "bulletin/bulletin_options.h"

namespace tobrel {

class TIniFile;

// The "地震情報" page's keys in [Contents]: QuakeInfoEnabled, QuakeInfoBody,
// QuakeInfoMinIntensity ("1" ... "4", "5-", "5+", "6-", "6+", "7"),
// TsunamiInfoEnabled, TsunamiInfoBody and TsunamiForecastEnabled, and the
// pictures' description templates QuakeInfoAltBody and TsunamiInfoAltBody
// (画像の説明; they need no required item). Tsunami observations:
// TsunamiObsEnabled, TsunamiObsBody, TsunamiObsAltBody, TsunamiObsMinHeight
// (metres, "1", "0.5"; 0 to 99.9) and TideTimesEnabled; long-period ground
// motion: LongPeriodEnabled, LongPeriodMinClass (1 to 4), LongPeriodBody and
// LongPeriodAltBody; the Nankai Trough: NankaiBody.

// A missing key takes its default; an intensity that is no class takes 3, a
// height or a long-period class out of range its default, each with one
// error-log line ("TOptionsForm.ReadIni").
void ReadQuakeInfoKeys(const TIniFile& ini, TBulletinOptions& options);

// A key is written when the file holds it already or its value is not the
// default, so a file that never had them stays as it was.
void WriteQuakeInfoKeys(TIniFile& ini, const TBulletinOptions& options);

} // namespace tobrel
