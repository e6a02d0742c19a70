// The rows of the mismatch view: each part under a ruler, the differing bits marked, the chain
// device in the head line, the first try of a scan tried again; and the view's red marks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>

#include <string>

#include "gui/mismatch_rows.hpp"
#include "gui/mismatch_view.hpp"
#include "mismatch_sample.hpp"

namespace tapsmith::gui {
namespace {

using testing::mismatch_sample;
using testing::mismatch_sample_with_first_try;

TEST(MismatchRows, a_known_chain_device_is_named_in_the_head_line) {
    jtag::ScanMismatch m = mismatch_sample();
    m.device = "chain device 2";
    EXPECT_EQ(mismatch_rows_text(m).substr(0, mismatch_rows_text(m).find('\n')),
              "Line   7  SDR: data register scan, 3 tries, chain device 2");
}

TEST(MismatchRows, show_each_part_under_a_ruler_with_the_differing_bits_marked) {
    EXPECT_EQ(mismatch_rows_text(mismatch_sample()),
              "Line   7  SDR: data register scan, 3 tries\n"
              "header (HDR): 8 bits, bit 7 differs: 1 of 8 under the mask\n"
              "data (SDR): 12 bits, bit 0 differs: 1 of 12 under the mask\n"
              "\n"
              "header\n"
              "bit       0\n"
              "expected  10000001\n"
              "mask      11111111\n"
              "captured  10000000\n"
              "differ           ^\n"
              "\n"
              "data\n"
              "bit       0        8\n"
              "expected  11000101 1000\n"
              "mask      11111111 1111\n"
              "captured  01000101 1000\n"
              "differ    ^\n");
}

// Only a part whose first try differed from its last shows that try: the data here, not the
// header, whose first try came back as its last. The rows are those of the last try with the
// first try's line and rows added.
TEST(MismatchRows, a_first_try_that_differed_shows_below_its_part_and_its_bits) {
    std::string expected = mismatch_rows_text(mismatch_sample());
    const std::string data_line = "data (SDR): 12 bits, bit 0 differs: 1 of 12 under the mask\n";
    const std::size_t at = expected.find(data_line);
    ASSERT_NE(at, std::string::npos) << expected;
    expected.insert(at + data_line.size(), "  first try: bit 8 differs: 1 of 12 under the mask\n");
    expected +=
        "first try 11000101 0000\n"
        "differ             ^\n";
    EXPECT_EQ(mismatch_rows_text(mismatch_sample_with_first_try()), expected);
}

// The marks in red of the view: the last try's in its captured and the expected row, the first
// try's in its own row.
TEST(MismatchView, marks_the_bits_that_differ_in_the_last_try_and_in_the_first) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "gui_rows_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    MismatchView view(1.0);
    view.show_mismatch(mismatch_sample_with_first_try());
    const QTextDocument* document = view.bits_text->document();
    const auto marked_columns = [&](const QString& start, int nth) {
        QTextBlock block = document->begin();
        for (int seen = 0; block.isValid(); block = block.next())
            if (block.text().startsWith(start) && seen++ == nth) break;
        EXPECT_TRUE(block.isValid()) << start.toStdString();
        std::vector<int> columns;
        for (int column = 0; column < block.text().size(); ++column)
            for (const QTextLayout::FormatRange& r : block.textFormats())
                if (column >= r.start && column < r.start + r.length &&
                    r.format.hasProperty(QTextFormat::BackgroundBrush))
                    columns.push_back(column);
        return columns;
    };
    // the data's rows are the second of each: bit 0 at column 10, bit 8 at column 19
    EXPECT_EQ(marked_columns("captured ", 1), std::vector<int>{10});
    EXPECT_EQ(marked_columns("first try ", 0), std::vector<int>{19});
    EXPECT_EQ(marked_columns("expected ", 1), std::vector<int>{10});
    EXPECT_EQ(marked_columns("mask ", 1), std::vector<int>{});
    EXPECT_EQ(marked_columns("captured ", 0), std::vector<int>{17});  // the header's bit 7
}

}  // namespace
}  // namespace tapsmith::gui
