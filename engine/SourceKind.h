#pragma once
// Role values of the two picture sources, and what the desktop is meant to be.

enum SourceKind : int { SourceNone = 0, SourceCamera = 1, SourceScreen = 2 };

// The region tool's choice for the desktop. The numbers are the ones the region tool and the
// role table use (0 before any choice).
enum class ScreenRole : int { Unset = 0, Small = 1, Main = 2 };

// Which slot of the output a source fills.
enum class SourceSlot { None, Main, Sub };
