// The instrument cards built on the subtractive templates.
#pragma once

// Gives the rack's card loader their factories.
bool RegisterTemplateBasedCards();
