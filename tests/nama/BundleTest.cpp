// The bundle container and the entries inside it: what is accepted, and that anything
// damaged is refused with a reason instead of being read.
#include "Bundle.h"
#include "Checksum.h"
#include "LandmarkModel.h"
#include "LookTable.h"
#include "Manifest.h"
#include "NamaTestSupport.h"
#include "PropItem.h"

#include <funama.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Builds the intact container the damage cases start from. It holds exactly two entries, and code
// below counts on that: the checksum repairs cover two rows, and the repeated name case overwrites
// the second row with the name of the first.
std::vector<unsigned char> sampleBundle() {
    nama::BundleWriter w;
    w.add("manifest", std::string("kind prop\npart image=dot anchor=nose x=0 y=0 width=1 "
                                  "pivot=0.5,0.5\n"));
    // Two little-endian 32-bit sides, 2 and 1, then four bytes for each pixel: 8 + 2 * 1 * 4 = 16
    // bytes. Byte 10 is the third byte of the first pixel, 30, which the read-back test looks for.
    std::vector<unsigned char> image = {2, 0, 0, 0, 1, 0, 0, 0, 10, 20, 30, 255, 0, 0, 0, 0};
    w.add("image:dot", image.data(), image.size());
    std::vector<unsigned char> out;
    std::string error;
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and so
    // cannot be used in a function that returns a vector. After a failed build the caller still
    // gets whatever is in out.
    EXPECT_TRUE(w.build(out, error)) << error;
    return out;
}

// Overwrites eight bytes with v, lowest byte first, whatever the machine's own byte order: 8
// becomes 08 followed by seven zero bytes. The caller must leave eight bytes of room after at, as
// nothing here checks it.
void putU64(std::vector<unsigned char> &b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

TEST(Bundle, WrittenBundleReadsBackEntryForEntry) {
    const std::vector<unsigned char> bytes = sampleBundle();
    nama::Bundle bundle;
    std::string error;
    ASSERT_TRUE(bundle.parse(bytes.data(), bytes.size(), error)) << error;
    ASSERT_EQ(2u, bundle.entries().size());
    const nama::BundleEntry *image = bundle.find("image:dot");
    // ASSERT, since the next lines read through the pointer and an absent entry gives null, as the
    // last check of this test shows.
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(16u, image->size);
    EXPECT_EQ(30, image->data[10]);
    EXPECT_EQ(nullptr, bundle.find("image:none"));
}

// Each case spoils a fresh sample in one way. Cases that change a row's offset, size or name then
// write a matching table checksum, so that the refusal has to come from the check on that field;
// without that step the stale checksum alone would explain it. The flipped table byte leaves the
// checksum stale on purpose.
TEST(Bundle, DamagedContainersAreRefused) {
    struct Case {
        const char *what;
        std::function<void(std::vector<unsigned char> &)> damage;
    };
    // Start of the second row. Within a row the name comes first, the offset is at byte 40 and the
    // size at byte 48; the cases below write to those places directly, so a change of the row
    // layout must be followed here.
    const std::size_t row1 = nama::Bundle::kHeaderSize + nama::Bundle::kRowSize;
    const Case cases[] = {
        {"empty", [](auto &b) { b.clear(); }},
        {"cut inside the header", [](auto &b) { b.resize(20); }},
        {"cut inside the table", [](auto &b) { b.resize(nama::Bundle::kHeaderSize + 10); }},
        {"cut at the last byte", [](auto &b) { b.pop_back(); }},
        {"one byte too many", [](auto &b) { b.push_back(0); }},
        {"bad magic", [](auto &b) { b[0] = 'X'; }},
        {"other version", [](auto &b) { b[8] = 2; }},
        {"no entries", [](auto &b) { std::memset(&b[12], 0, 4); }},
        {"too many entries", [](auto &b) { b[13] = 0x10; }},
        {"flipped data byte", [](auto &b) { b[b.size() - 3] ^= 0x40; }},
        {"flipped table byte", [](auto &b) { b[row1 + 2] ^= 0x01; }},
        {"entry past the end",
         [row1](auto &b) {
             // An entry as long as the whole file, starting after the header and table, must end
             // beyond the last byte.
             putU64(b, row1 + 48, b.size());
             // The table checksum sits at byte 24 of the header and covers the rows, which start
             // at byte 32. The factor 2 is the sample's entry count and has to change with it.
             putU64(b, 24, nama::bundleChecksum(&b[32], 2 * nama::Bundle::kRowSize));
         }},
        {"entry inside the table",
         [row1](auto &b) {
             // Offset 8 with the size left at 16 covers bytes 8 to 23. That is well within the
             // file, so comparing the entry's end with the file size would not catch it; the start
             // has to be checked against the end of the table too.
             putU64(b, row1 + 40, 8);
             putU64(b, 24, nama::bundleChecksum(&b[32], 2 * nama::Bundle::kRowSize));
         }},
        {"huge size wrapping around",
         [row1](auto &b) {
             // The size becomes 2^64 - 9, so offset plus size wraps round to offset - 9: an entry
             // at 200 would seem to end at 191, inside the file. A bounds check that simply adds
             // the two would accept it.
             putU64(b, row1 + 48, ~0ULL - 8);
             putU64(b, 24, nama::bundleChecksum(&b[32], 2 * nama::Bundle::kRowSize));
         }},
        {"repeated name",
         [row1](auto &b) {
             // Ten bytes, to cover all of "image:dot" and its terminator: the eight letters of
             // "manifest" and two zeros leave nothing of the longer name behind.
             std::memcpy(&b[row1], "manifest\0\0", 10);
             putU64(b, 24, nama::bundleChecksum(&b[32], 2 * nama::Bundle::kRowSize));
         }},
        {"name without terminator",
         [row1](auto &b) {
             // Fills the whole name field, so a reader looking for the terminating zero would run
             // on into the row's offset.
             std::memset(&b[row1], 'a', nama::Bundle::kNameSize);
             putU64(b, 24, nama::bundleChecksum(&b[32], 2 * nama::Bundle::kRowSize));
         }},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> bytes = sampleBundle();
        c.damage(bytes);
        nama::Bundle bundle;
        std::string error;
        // In the empty case the size is 0 and data() may be null, so parse has to refuse by the
        // size before it reads a byte.
        EXPECT_FALSE(bundle.parse(bytes.data(), bytes.size(), error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // A refused bundle must not keep the rows it had accepted before it met the bad one, such
        // as the intact first row in the cases that spoil the second.
        EXPECT_TRUE(bundle.entries().empty()) << c.what;
    }
}

// add reports nothing here; a bad name shows when build fails. The 40-letter name leaves no room
// for its terminating zero, because a row's offset field already starts at byte 40.
TEST(Bundle, WriterRefusesNamesTheReaderWouldRefuse) {
    for (const std::string &name :
         {std::string(), std::string(40, 'n'), std::string("tab\tname")}) {
        nama::BundleWriter w;
        w.add(name, std::string("x"));
        std::vector<unsigned char> out;
        std::string error;
        EXPECT_FALSE(w.build(out, error)) << "'" << name << "'";
    }
    nama::BundleWriter twice;
    twice.add("a", std::string("1"));
    // The contents differ, so the repeated name alone is the reason to refuse.
    twice.add("a", std::string("2"));
    std::vector<unsigned char> out;
    std::string error;
    EXPECT_FALSE(twice.build(out, error));
}

TEST(Bundle, ChecksumSeesEveryByteAndTheLength) {
    std::vector<unsigned char> data(1001);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    const std::uint64_t base = nama::bundleChecksum(data.data(), data.size());
    // The positions lie at both ends of the data and on either side of 8-byte and 32-byte
    // boundaries. As 1001 is 31 * 32 + 9, the last one is a single byte left over after whole
    // groups of eight.
    for (std::size_t i : {0u, 7u, 8u, 31u, 32u, 999u, 1000u}) {
        data[i] ^= 1;
        EXPECT_NE(base, nama::bundleChecksum(data.data(), data.size())) << i;
        // Flips the bit back, so that every round differs from the base data in one bit only.
        data[i] ^= 1;
    }
    // Trailing zero bytes change the length, so they change the sum.
    data.push_back(0);
    EXPECT_NE(base, nama::bundleChecksum(data.data(), data.size()));
}

TEST(Manifest, RecordsFieldsAndErrors) {
    nama::Manifest m;
    std::string error;
    // One text mixes both line endings, a comment and a blank line, none of which may disturb the
    // records around them.
    const std::string text = "# comment\r\nkind prop\n\npart image=a x=-1.5 pivot=0.25,1\n";
    ASSERT_TRUE(m.parse(text.data(), text.size(), error)) << error;
    EXPECT_EQ("prop", m.kind());
    const nama::ManifestRecord *part = m.first("part");
    ASSERT_NE(nullptr, part);
    double x = 0, a = 0, b = 0;
    EXPECT_TRUE(part->number("x", x));
    EXPECT_DOUBLE_EQ(-1.5, x);
    EXPECT_TRUE(part->pair("pivot", a, b));
    EXPECT_DOUBLE_EQ(0.25, a);
    EXPECT_FALSE(part->number("image", x)); // not a number
    EXPECT_FALSE(part->number("missing", x));

    // Refused in turn: a line that opens with a field instead of a record word, a field with no
    // key, and a zero byte inside the text. The last needs its length of 11 spelled out, or the
    // string would end at the zero and be a valid manifest.
    for (const std::string &bad :
         {std::string("key=value\n"), std::string("part =1\n"), std::string("kind prop\0x", 11)}) {
        EXPECT_FALSE(m.parse(bad.data(), bad.size(), error)) << bad;
    }
    // The C library's strtod takes "nan" and "inf" as numbers and reads "1x" as 1, so parseNumber
    // must be stricter than that: a finite value and nothing after it. 1e999 is too large for a
    // double.
    for (const std::string number : {"nan", "inf", "1e999", "1x", ""}) {
        double v = 0;
        EXPECT_FALSE(nama::parseNumber(number, v)) << number;
    }
}

TEST(LandmarkModelEntry, RealModelLoadsAndDamagedCopiesAreRefused) {
    const std::vector<char> bytes = namatest::readAsset("v3.bundle");
    ASSERT_FALSE(bytes.empty());
    nama::Bundle bundle;
    std::string error;
    ASSERT_TRUE(bundle.parse(bytes.data(), bytes.size(), error)) << error;
    const nama::BundleEntry *entry = bundle.find("landmarks");
    ASSERT_NE(nullptr, entry);
    nama::LandmarkModel model;
    ASSERT_TRUE(model.load(entry->data, entry->size, error)) << error;
    EXPECT_TRUE(model.isLoaded());

    std::vector<unsigned char> copy(entry->data, entry->data + entry->size);
    EXPECT_FALSE(model.load(copy.data(), copy.size() - 1, error)); // one byte short
    // The same object was loaded a moment ago, so a failed load has to drop the earlier model, not
    // leave it in use.
    EXPECT_FALSE(model.isLoaded());
    copy[4] = 67; // 67 landmarks: the size no longer adds up
    EXPECT_FALSE(model.load(copy.data(), copy.size(), error));
    // Restores the landmark count as well, so the next refusal is due to the anchor alone.
    copy.assign(entry->data, entry->data + entry->size);
    // The first feature's anchor points at landmark 200.
    const std::size_t firstFeature = 24 + 8 * 68;
    // The size still adds up, so this is caught only by comparing the index with the 68 landmarks,
    // whose valid numbers end at 67.
    copy[firstFeature] = 200;
    EXPECT_FALSE(model.load(copy.data(), copy.size(), error));
}

TEST(PropEntries, ImageSizesAndPartRecordsAreChecked) {
    struct Case {
        const char *manifest;
        std::vector<unsigned char> image;
        bool ok;
    };
    // A picture of one pixel: 8 bytes of sides and 4 of colour. With a side of 2 it would need 16
    // bytes, which is why the same length counts as short below.
    const std::vector<unsigned char> good = {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 255};
    const char *part = "kind prop\npart image=i anchor=nose x=0 y=0 width=1 pivot=0.5,0.5\n";
    const Case cases[] = {
        {part, good, true},
        {part, {1, 0, 0, 0, 2, 0, 0, 0, 1, 2, 3, 255}, false}, // short
        {part, {0, 0, 0, 0, 0, 0, 0, 0}, false},               // empty
        {"kind prop\n", good, false},                          // no parts
        {"kind prop\npart image=i anchor=ear x=0 y=0 width=1 pivot=0.5,0.5\n", good, false},
        {"kind prop\npart image=j anchor=nose x=0 y=0 width=1 pivot=0.5,0.5\n", good, false},
        {"kind prop\npart image=i anchor=nose x=0 y=0 width=-1 pivot=0.5,0.5\n", good, false},
        {"kind prop\npart image=i anchor=nose x=0 y=0 width=1 pivot=0.5\n", good, false},
        {"kind prop\npart image=i anchor=nose x=0 y=0 width=1 pivot=0.5,0.5 period=1\n", good,
         false},
    };
    for (const Case &c : cases) {
        nama::BundleWriter w;
        w.add("manifest", std::string(c.manifest));
        w.add("image:i", c.image.data(), c.image.size());
        std::vector<unsigned char> bytes;
        std::string error;
        // The container accepts any contents under a valid name, so building and parsing must
        // succeed even for the bad cases; the refusal belongs to PropItem::load.
        ASSERT_TRUE(w.build(bytes, error));
        nama::Bundle bundle;
        ASSERT_TRUE(bundle.parse(bytes.data(), bytes.size(), error));
        nama::PropItem prop;
        EXPECT_EQ(c.ok, prop.load(bundle, error)) << c.manifest << " / " << error;
    }
}

TEST(LookEntries, GridSizeMustMatchTheData) {
    nama::LookTable table;
    std::string error;
    // Four bytes for the grid size, then three for each point of a 2 x 2 x 2 grid: 28 bytes in
    // all. One byte fewer must be refused.
    std::vector<unsigned char> data(4 + 2 * 2 * 2 * 3, 0);
    data[0] = 2;
    EXPECT_TRUE(table.load(data.data(), data.size(), error)) << error;
    data.pop_back();
    EXPECT_FALSE(table.load(data.data(), data.size(), error));
    data.assign(4, 0);
    data[0] = 1; // a grid needs two points per side
    EXPECT_FALSE(table.load(data.data(), data.size(), error));
}

TEST(Bundles, EveryGeneratedBundleLoadsAndEveryCutCopyIsRefused) {
    const char *const files[] = {"face_beautification.bundle",
                                 "HDR_01.bundle",
                                 "BeagleDog.bundle",
                                 "ColorCrown.bundle",
                                 "Deer.bundle",
                                 "HappyRabbi.bundle",
                                 "hartshorn.bundle",
                                 "Mood.bundle",
                                 "PrincessCrown.bundle",
                                 "tiara.bundle",
                                 "YellowEar.bundle",
                                 "item0204.bundle",
                                 "item0208.bundle",
                                 "item0210.bundle",
                                 "item0501.bundle"};
    for (const char *file : files) {
        std::vector<char> bytes = namatest::readAsset(file);
        ASSERT_FALSE(bytes.empty()) << file;
        const int handle = fuCreateItemFromPackage(bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_GT(handle, 0) << file;
        fuDestroyItem(handle);
        // Cut in the table, in the middle and just before the end: each copy is made exactly
        // as long as it is, so a reader going past its end would be reading foreign memory.
        for (std::size_t keep : {std::size_t(100), bytes.size() / 2, bytes.size() - 1}) {
            // keep must stay below the bundle's length, or the copy would read past its end or cut
            // nothing off; a bundle added to the list has to be longer than 100 bytes.
            std::vector<char> cut(bytes.begin(), bytes.begin() + keep);
            cut.shrink_to_fit();
            EXPECT_EQ(FU_ERR_BUNDLE,
                      fuCreateItemFromPackage(cut.data(), static_cast<int>(cut.size())))
                << file << " cut to " << keep;
            char reason[128];
            EXPECT_GT(fuGetLastError(reason, sizeof reason), 0);
        }
    }
}

// These containers are whole but hold the wrong kind of content, and the caller is told so by
// FU_ERR_KIND, apart from the FU_ERR_BUNDLE that cut copies give.
TEST(Bundles, TrackerBundleIsNoItemAndItemBundlesAreNoTracker) {
    const std::vector<char> tracker = namatest::readAsset("v3.bundle");
    ASSERT_FALSE(tracker.empty());
    EXPECT_EQ(FU_ERR_KIND,
              fuCreateItemFromPackage(tracker.data(), static_cast<int>(tracker.size())));
    const std::vector<char> beauty = namatest::readAsset("face_beautification.bundle");
    EXPECT_EQ(FU_ERR_KIND, fuSetup(beauty.data(), nullptr, static_cast<int>(beauty.size())));
    // Comes last to show that the tracker bundle is still accepted after a refused setup.
    EXPECT_EQ(FU_OK, fuSetup(tracker.data(), nullptr, static_cast<int>(tracker.size())));
}

} // namespace
