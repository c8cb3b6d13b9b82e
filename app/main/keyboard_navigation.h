#pragma once
// The window's keyboard rules, the same on every screen: Return and Enter
// run the focused button, card or entry (Space already does); a scroll area
// is never a tab stop of its own (Tab goes to the controls inside it); Escape
// closes the screen pushed on the nearest navigator when nothing under the
// focus used it (a dialog or a drawer closes itself first).
class QObject;

// Installs the rules on the application once; later calls do nothing.
void zelvaneInstallKeyboardNavigation();
