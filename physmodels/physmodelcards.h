// The physical-model instrument cards of this folder, offered to the rack's
// card loader. The program calls RegisterPhysModelCards once at start.
#pragma once

bool RegisterPhysModelCards();
