#pragma once

// How a model shows itself: its item in the "type" choice and its card in the window.
struct ModelFace
{
    const char* name;         // the "type" choice's item
    const char* cardTitle;    // upper case, on the card
    const char* cardSubtitle; // the one-line character under the title
    const char* cardTooltip;  // UTF-8
    int icon;                 // the card's line drawing (TypeCard::Icon)
};
