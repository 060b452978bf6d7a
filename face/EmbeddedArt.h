#pragma once

#include "ArtStore.h"

/** The product's embedded resource table: every picture and art document built into the program. */
const facekit::ArtSource& embeddedArt();
