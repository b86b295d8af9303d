#pragma once

/// Makes the preset commands of containers and modules read and write .vstpreset
/// and .aupreset files through this library (process-wide). [GUI thread]
void installPresetFileServices();
