// MismatchView: the rows of bits, their marks and the copy.
#include "gui/mismatch_view.hpp"

#include "gui/mismatch_rows.hpp"
#include "gui/scaled_pixels.hpp"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tapsmith::gui {

MismatchView::MismatchView(double scale, QWidget* parent) : QDialog(parent) {
    setObjectName("mismatch_view");
    setWindowTitle("Scan mismatch");
    auto px = [scale](int v) { return scaled_pixels(v, scale); };
    count_label = new QLabel(this);
    count_label->setObjectName("count_label");
    count_label->setWordWrap(true);
    bits_text = new QPlainTextEdit(this);
    bits_text->setObjectName("bits_text");
    bits_text->setReadOnly(true);
    bits_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    bits_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    copy_button = new QPushButton("&Copy as text", this);
    copy_button->setObjectName("copy_button");
    close_button = new QPushButton("Close", this);
    close_button->setObjectName("close_button");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copy_button);
    buttons->addWidget(close_button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(count_label);
    layout->addWidget(bits_text, 1);
    layout->addLayout(buttons);
    // 64 bits a row in groups of 8 beside a 10-character label, and a scroll bar
    const QFontMetrics metrics(bits_text->font());
    resize(std::max(px(560), metrics.horizontalAdvance(QString(84, 'W')) + px(48)), px(380));

    connect(copy_button, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(bits_text->toPlainText()); });
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
}

void MismatchView::show_mismatch(const jtag::ScanMismatch& mismatch) {
    const std::uint64_t differing = mismatch.differing_bits();
    count_label->setText(QString("%1 %2 under the mask. Bit 0, the first bit shifted, is on the left.")
                             .arg(differing)
                             .arg(differing == 1 ? "bit differs" : "bits differ"));
    bits_text->setPlainText(QString::fromStdString(mismatch_rows_text(mismatch)));
    mark_differing_bits();
    fit_widest_line();
    bits_text->moveCursor(QTextCursor::Start);
    show();
    raise();
    activateWindow();
}

void MismatchView::fit_widest_line() {
    const QFontMetrics metrics(bits_text->font());
    int widest = 0;
    for (QTextBlock block = bits_text->document()->begin(); block.isValid(); block = block.next())
        widest = std::max(widest, metrics.horizontalAdvance(block.text()));
    // the dialog's margins, the memo's frame and its margins, the scroll bar and the cursor
    const QMargins margins = layout()->contentsMargins();
    const int around = margins.left() + margins.right() + 2 * bits_text->frameWidth() +
                       2 * static_cast<int>(bits_text->document()->documentMargin()) +
                       bits_text->verticalScrollBar()->sizeHint().width() + 4;
    int wanted = widest + around;
    if (const QScreen* on = screen()) wanted = std::min(wanted, on->availableGeometry().width());
    if (wanted > width()) resize(wanted, height());
}

void MismatchView::mark_differing_bits() {
    QTextCharFormat marked;
    marked.setBackground(QColor(255, 170, 170));
    marked.setForeground(QColor(160, 0, 0));
    QTextDocument* document = bits_text->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (!text.startsWith("differ ")) continue;
        // the row just above: the captured bits, with the expected row two above them, or the
        // first try's bits alone (the expected row shows what the last try missed)
        const QTextBlock captured = block.previous();
        const QTextBlock expected =
            captured.text().startsWith("captured ") ? captured.previous().previous() : QTextBlock();
        for (qsizetype column = text.indexOf('^'); column >= 0; column = text.indexOf('^', column + 1)) {
            // neighbouring marks are formatted together
            qsizetype end = column + 1;
            while (end < text.size() &&
                   (text[end] == '^' || (text[end] == ' ' && end + 1 < text.size() && text[end + 1] == '^')))
                ++end;
            for (const QTextBlock& row : {captured, expected}) {
                if (!row.isValid()) continue;
                QTextCursor cursor(row);
                cursor.setPosition(row.position() + static_cast<int>(column));
                cursor.setPosition(row.position() + static_cast<int>(std::min(end, row.text().size())),
                                   QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(marked);
            }
            column = end - 1;
        }
    }
}

}  // namespace tapsmith::gui
