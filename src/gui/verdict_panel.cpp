// VerdictPanel: the two labels of the verdict and the colour of its band.
#include "gui/verdict_panel.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "gui/scaled_pixels.hpp"

namespace tapsmith::gui {

VerdictPanel::VerdictPanel(double scale, QWidget* parent) : QFrame(parent) {
    setObjectName("verdict_panel");
    auto px = [scale](int v) { return scaled_pixels(v, scale); };
    title_label = new QLabel(this);
    title_label->setObjectName("verdict_label");
    QFont big = title_label->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 2.6);
    title_label->setFont(big);
    detail_label = new QLabel(this);
    detail_label->setObjectName("verdict_detail_label");
    detail_label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(px(8), px(6), px(8), px(8));
    layout->setSpacing(px(1));
    layout->addWidget(title_label);
    layout->addWidget(detail_label);
    // the same height with or without a verdict, so that nothing moves when one comes
    title_label->setMinimumHeight(QFontMetrics(big).height());
    detail_label->setMinimumHeight(detail_label->fontMetrics().height());
    // in a tall window the band grows, up to a few times its height
    title_label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    detail_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setMaximumHeight(sizeHint().height() * 5 / 2);
    setAutoFillBackground(true);
    show_verdict({});
}

QColor VerdictPanel::colour_of(VerdictKind kind) {
    switch (kind) {
    case VerdictKind::None: break;
    case VerdictKind::Passed: return {0x1b, 0x7a, 0x2e};
    case VerdictKind::Failed:
    case VerdictKind::CheckFailed: return {0xb4, 0x14, 0x1e};
    case VerdictKind::NoAdapter: return {0x8c, 0x10, 0x5a};
    case VerdictKind::Aborted: return {0xc0, 0x5a, 0x00};
    case VerdictKind::Checked: return {0x1f, 0x5f, 0xa8};
    case VerdictKind::NotPlayed: return {0x5c, 0x5c, 0x5c};
    }
    return {};
}

void VerdictPanel::show_verdict(const Verdict& verdict) {
    kind_ = verdict.kind;
    title_label->setText(QString::fromStdString(verdict.title));
    detail_label->setText(QString::fromStdString(verdict.detail));
    setAccessibleName(title_label->text());
    QPalette p = palette();
    const QColor band = colour_of(kind_);
    if (band.isValid()) {
        p.setColor(QPalette::Window, band);
        p.setColor(QPalette::WindowText, Qt::white);
    } else {
        p = QPalette();
    }
    setPalette(p);
    setAutoFillBackground(band.isValid());
}

}  // namespace tapsmith::gui
