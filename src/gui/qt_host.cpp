// QtHost: the run's host in the main window. Report memo, status bar and progress bar (shown
// together at most every display interval), message boxes, the busy cursor, the looping window.
#include "gui/qt_host.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "gui/looping_window.hpp"
#include "gui/main_window.hpp"

namespace tapsmith::gui {

void QtHost::flush_display() {
    displayed_at_ = std::chrono::steady_clock::now();
    if (status_pending_) {
        status_pending_ = false;
        form_.svf_statusbar->showMessage(
            QString::fromUtf8(pending_status_.data(), static_cast<qsizetype>(pending_status_.size())));
    }
    if (pending_steps_ > 0) {
        // one step at a time would stop at a full bar, and a full bar stays full
        if (progress_position_ < progress_max_)
            progress_position_ = std::min<std::int64_t>(progress_position_ + pending_steps_, progress_max_);
        pending_steps_ = 0;
        progress_within_ = 0;
        render_progress();
    }
}

void QtHost::render_progress() {
    QProgressBar* bar = form_.svf_progressbar;
    if (progress_position_ < 0) {
        bar->reset();
        return;
    }
    // the statement in progress is the one the position counts: its scan fills the step before it
    const std::int64_t within = progress_within_ > 0 ? progress_within_ - progress_units_ : 0;
    const std::int64_t value = std::min(progress_position_, progress_max_) * progress_units_ + within;
    bar->setValue(static_cast<int>(std::max<std::int64_t>(value, 0)));
}

void QtHost::progress_within_step(std::uint32_t per_mille) {
    flush_display();
    progress_within_ = std::int64_t{per_mille} * progress_units_ / 1000;
    render_progress();
    form_.svf_progressbar->repaint();
}

void QtHost::report_line(std::string_view text) {
    flush_display();
    form_.svf_report->appendPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    form_.note_report_line();
}

void QtHost::scan_mismatch(const jtag::ScanMismatch& mismatch) { form_.note_mismatch(mismatch); }

void QtHost::clear_report() {
    flush_display();
    form_.svf_report->clear();
    form_.clear_report_count();
}

void QtHost::set_status(std::string_view text) {
    pending_status_.assign(text);
    status_pending_ = true;
}

void QtHost::progress_set_max(std::uint32_t max) {
    flush_display();
    progress_units_ = max <= INT32_MAX / 1000 ? 1000 : 1;
    progress_max_ = std::min<std::int64_t>(max, INT32_MAX);
    progress_within_ = 0;
    form_.svf_progressbar->setRange(0, static_cast<int>(progress_max_ * progress_units_));
    render_progress();
}

void QtHost::progress_set_position(std::uint32_t position) {
    flush_display();
    progress_position_ = position;
    progress_within_ = 0;
    render_progress();
}

void QtHost::progress_to_max() {
    flush_display();
    progress_position_ = progress_max_;
    progress_within_ = 0;
    render_progress();
}

void QtHost::progress_step() { ++pending_steps_; }

void QtHost::progress_set_visible(bool visible) {
    flush_display();
    form_.svf_progressbar->setVisible(visible);
}

void QtHost::show_message(run::MessageKind kind, std::string_view text) {
    flush_display();
    const std::string message(text);
    if (message_override) {
        message_override(kind, message);
        return;
    }
    const QMessageBox::Icon icon = kind == run::MessageKind::Plain     ? QMessageBox::NoIcon
                                   : kind == run::MessageKind::Info    ? QMessageBox::Information
                                   : kind == run::MessageKind::Warning ? QMessageBox::Warning
                                                                       : QMessageBox::Critical;
    QMessageBox box(icon, "Tapsmith", QString::fromStdString(message), QMessageBox::Ok, &form_);
    box.exec();
}

bool QtHost::ask_yes_no(std::string_view caption, std::string_view text) {
    flush_display();
    if (question_override) return question_override(std::string(caption), std::string(text));
    // no owner window: the main window stays usable while the question is open
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())),
                    QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                    QMessageBox::Yes | QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void QtHost::set_busy_cursor(bool busy) {
    flush_display();
    if (busy == busy_) return;
    busy_ = busy;
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

void QtHost::show_looping_window() {
    flush_display();
    if (LoopingWindow* form = form_.looping_form()) {
        form->show();
        form->raise();
        form->activateWindow();
    }
}

void QtHost::close_looping_window() {
    flush_display();
    if (LoopingWindow* form = form_.looping_form()) form->hide();
}

void QtHost::repaint() {
    flush_display();
    form_.repaint();
}

void QtHost::set_abort_button_visible(bool visible) {
    flush_display();
    form_.svf_abort_button->setVisible(visible);
}

void QtHost::poll_events() {
    const auto now = std::chrono::steady_clock::now();
    if (now - polled_at_ < poll_interval) return;
    polled_at_ = now;
    if (now - displayed_at_ >= display_interval) flush_display();
    QCoreApplication::processEvents();
}

const run::RunOptions& QtHost::options() const { return form_.current_options(); }

}  // namespace tapsmith::gui
