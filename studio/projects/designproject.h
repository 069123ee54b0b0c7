// A design (".tcd") opened from the program: it becomes a design card in the
// rack of a new song project, which then opens its designer.
#pragma once

#include <string>

class TVornaProject;

// Reads the design first (a damaged or missing file shows why and adds
// nothing), then adds it to the project's rack as a design card named after
// the file, and sends the card its "Open Tonecell designer" message (8013).
// False when the file cannot be read or the rack makes no card.
bool OpenDesignInProject(TVornaProject& Project, const std::string& Path);

// The "Open Tonecell Design" file dialog, starting in the designs' folder;
// the chosen file (its folder remembered), or empty when cancelled.
std::string AskDesignFileName();
