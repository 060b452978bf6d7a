#include "ZarvEditor.h"

bool ZarvEditor::RoundDial::hitTest (int x, int y)
{
    auto b = getLocalBounds().toFloat();

    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return false;

    // Only the ellipse inscribed in the bounds; the corners let the mouse through.
    auto rx = b.getWidth() / 2.0f;
    auto ry = b.getHeight() / 2.0f;
    auto nx = ((float) x + 0.5f - (b.getX() + rx)) / rx;
    auto ny = ((float) y + 0.5f - (b.getY() + ry)) / ry;
    return nx * nx + ny * ny <= 1.0f;
}
