#pragma once
#include <QtGlobal>

namespace platform::ui {
class TForm;
}

// The module's life: what runs while the library loads, the work behind the exports, and unload.
void ModuleStartup();
void ModuleDBSync(quint32 handle);
void ModuleLibExit();
bool ModuleStarted();

// Shows a window of the module. Modal: refused with a warning when the server and local clocks
// differ by more than 0.125 day, and destroyed afterwards either way. Modeless: shown at once.
void ShowModuleForm(platform::ui::TForm* form, bool modal);
