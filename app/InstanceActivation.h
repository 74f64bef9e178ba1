#pragma once
// A later start of the program asks the running copy to bring its window forward instead of
// starting a second studio: the later copy posts one request on the single-instance channel,
// the running copy shows and raises whatever window it has (the studio, else the guide).
#include <QString>

#include <functional>

class QWidget;
class SingleApplication;

namespace InstanceActivation {

// The text a later start posts.
QString requestText();

// In a later start: asks the running copy to come forward; false when the request could not be
// posted.
bool requestFromRunningCopy(SingleApplication &app);

// In the running copy: each request shows and raises the window `currentWindow` names then
// (none: nothing happens), also when it was hidden in the tray or minimised.
void listen(SingleApplication &app, std::function<QWidget *()> currentWindow);

// Shows, restores and raises the window and gives it the focus.
void bringForward(QWidget *window);

} // namespace InstanceActivation
