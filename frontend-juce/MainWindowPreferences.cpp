// The window's "Preferences..." command.
#include "frontend-juce/MainWindow.h"

#include "app/MorvalentApp.h"
#include "frontend-juce/PreferencesDialog.h"

void MainWindow::showPreferences() {
    MorvalentApp& app = application_;
    morvalent_juce::PreferencesDialog::show(app, this, [&app] {
        // A running engine takes the new devices and rates only when it starts again.
        if (app.SynthRunning()) {
            app.OnRunStop();
            app.OnRunPlay();
        }
    });
}
