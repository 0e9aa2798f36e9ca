/*
 * Checks that EEW and KMM lists keep the same item names and counts when their sample lines are
 * damaged at random. Damage applies one to six changes from a fixed-seed generator, so every run
 * sees the same thousand lines and a failure can be repeated. Each list is built from its damaged
 * line and compared with its item-name table.
 */
#include <gtest/gtest.h>

#include <random>

#include "bulletin/composer.h"
#include "bulletin/eew_list.h"
#include "bulletin/item_names.h"
#include "bulletin/kmm_list.h"
#include "bulletin_fixture.h"
#include "record_reading.h"

namespace tobrel {
namespace {

// Damaged records, made from the samples by a fixed-seed generator: the lists
// keep their shape whatever the line holds.
class RandomRecords : public test::TBulletinTest {
protected:
    // Each step truncates the line, inserts a piece from the table, overwrites a byte with a
    // random value, or inserts a run of '7's. The loop stops early once the line is empty, because
    // a position range cannot be built for it.
    std::string Damage(std::string line) {
        static const std::string pieces[] = {",", "", "0", "-", "x", "漢", "/", "1e9", "\xFF",
                                             "99999999999999999999", ".", " ", "\r\n"};
        std::uniform_int_distribution<int> kind(0, 3);
        const int steps = std::uniform_int_distribution<int>(1, 6)(FRandom);
        for (int i = 0; i < steps && !line.empty(); ++i) {
            std::uniform_int_distribution<std::size_t> at(0, line.size() - 1);
            switch (kind(FRandom)) {
            case 0:
                line.resize(at(FRandom));
                break;
            case 1:
                // The piece is chosen by taking a second random position modulo the table size.
                line.insert(at(FRandom), pieces[at(FRandom) % std::size(pieces)]);
                break;
            case 2:
                line[at(FRandom)] = static_cast<char>(FRandom() & 0xFF);
                break;
            default:
                // The run can be up to 20 times the line's length, which tests very long fields.
                line.insert(at(FRandom), std::string(at(FRandom) * 20, '7'));
                break;
            }
        }
        return line;
    }

    // A fixed seed gives the same damaged lines on every run.
    std::mt19937 FRandom{20140413};
};

TEST_F(RandomRecords, ListsKeepTheirShape) {
    const TFieldList prefList = MakePrefList();
    for (int i = 0; i < 1000; ++i) {
        const std::string eewLine = Damage(SampleEewRecord);
        TFieldList eew;
        MakeList(test::AnyRecord(eewLine), eew,
                 TEewListInputs{350, DefaultGoogleMapsURL, Folder(), Clock()});
        // The EEW list may have 30 or 31 items; the one that can be missing is 精度.
        ASSERT_TRUE(eew.Count() == 30 || eew.Count() == 31) << eewLine;
        for (std::size_t n = 0, k = 0; n < eew.Count(); ++n, ++k) {
            // When 精度 is absent, k skips its name so the items that follow still line up with the
            // table.
            if (EewItemNames()[k] == "精度" && eew.NameAt(n) != "精度")
                ++k;
            ASSERT_EQ(eew.NameAt(n), EewItemNames()[k]) << eewLine;
        }

        const std::string kmmLine = Damage(SampleKmmRecord);
        TFieldList kmm;
        MakeKMMList(test::AnyRecord(kmmLine), kmm, prefList, Folder(), Clock());
        // The KMM list always has thirteen items, whatever the damaged line holds.
        ASSERT_EQ(kmm.Count(), 13u) << kmmLine;
        for (std::size_t n = 0; n < kmm.Count(); ++n)
            ASSERT_EQ(kmm.NameAt(n), KmmItemNames()[n]) << kmmLine;
        // At most four detections and the ellipsis.
        ASSERT_LE(test::CountOccurrences(kmm.Value("検出都道府県リスト"), "…"), 1);
    }
}

} // namespace
} // namespace tobrel
