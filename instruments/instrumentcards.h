// The built-in instrument cards of this folder, offered to the rack's card
// loader. The program calls RegisterInstrumentCards once at start.
#pragma once

bool RegisterInstrumentCards();
