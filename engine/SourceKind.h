#pragma once

// Role values of the two picture sources.
enum SourceKind : int { SourceNone = 0, SourceCamera = 1, SourceScreen = 2 };
