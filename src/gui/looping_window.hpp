// LoopingWindow: the window shown while a LOOP TO_ESC runs; ESC in it ends the loop.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace tapsmith::gui {

class LoopingWindow : public QWidget {
    Q_OBJECT
public:
    // `on_escape` is called when ESC is pressed while this window is active.
    explicit LoopingWindow(std::function<void()> on_escape, double scale, QWidget* parent = nullptr);

    QLabel* looping_label = nullptr;

protected:
    // ESC clears looping_window_active; the key is passed on.
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> on_escape_;
};

}  // namespace tapsmith::gui
