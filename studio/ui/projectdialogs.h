// The projects' questions and file dialogs as Qt dialogs.
#pragma once

void InstallProjectDialogs();
