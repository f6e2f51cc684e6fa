#pragma once
// The family a font named by the program is drawn in, looked up once.

#include <QString>

// `family` where it is installed ("Verdana" on a desktop that has it). Where it is not, the family
// that fontconfig puts in its place for a sans-serif font of that name: the first installed one
// among the substitutes its configuration gives (the system's and the user's aliases), which is
// the family Qt would end up drawing ("DejaVu Sans" on Debian). Asking Qt for a missing family
// makes it sort every installed font against it, once per family; this takes the substitutes
// alone, from the font list Qt has read anyway. The answer is kept for the rest of the run. With
// no fontconfig answer, `family` itself, left to Qt. The window thread only.
QString InstalledFamily(const QString& family);
