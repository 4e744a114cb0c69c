/*
 * Turns a graphics kind into its fixed text name; the strings are literals, so callers never free
 * them.
 */
#include "grout/kind_table.h"

namespace seamwell {

const char* kindName(GraphicsKind kind) {
    switch (kind) {
        case GraphicsKind::UnmaskedTiles16:
            return "UnmaskedTiles16";
        case GraphicsKind::MaskedTiles16:
            return "MaskedTiles16";
        case GraphicsKind::UnmaskedTiles8:
            return "UnmaskedTiles8";
        case GraphicsKind::MaskedTiles8:
            return "MaskedTiles8";
        case GraphicsKind::MaskedBitmap:
            return "MaskedBitmap";
        case GraphicsKind::SpriteSheet:
            return "SpriteSheet";
    }
    // Reached only by a value outside the enumerators, such as 6 cast to the type.
    return "?";
}

}  // namespace seamwell
