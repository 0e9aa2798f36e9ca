#pragma once

// Guards for the event handlers of the options pages. No exception may leave
// a Qt slot, so every handler runs inside one of these.

#include <functional>
#include <string>

class QWidget;

namespace tobrel {

// Runs Handler; a failure goes to the error log under Label with its message.
void RunLogged(const std::string& label, const std::function<void()>& handler);

// Runs Handler; a failure is shown to the user in a message box captioned
// "Tobrel", as the application's general error display does.
void RunShown(QWidget* parent, const std::function<void()>& handler);

} // namespace tobrel
