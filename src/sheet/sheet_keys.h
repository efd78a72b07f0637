// The keys of a sprite sheet's JSON description: sprite2bmp writes them and bmp2sprite reads them
// back, so each is spelled here once.
#pragma once

namespace sprite2bmp::sheet_keys {

inline constexpr char kFrames[] = "frames";  // the top level's object of entries, by name
inline constexpr char kMeta[] = "meta";
// An entry's boxes and sizes.
inline constexpr char kFrame[] = "frame";  // the cut from the sheet's picture
inline constexpr char kRotated[] = "rotated";
inline constexpr char kTrimmed[] = "trimmed";
inline constexpr char kSpriteSourceSize[] = "spriteSourceSize";  // the cut's place in the frame
inline constexpr char kSourceSize[] = "sourceSize";              // the frame's size
inline constexpr char kX[] = "x";
inline constexpr char kY[] = "y";
inline constexpr char kW[] = "w";
inline constexpr char kH[] = "h";
// meta's.
inline constexpr char kImage[] = "image";
inline constexpr char kSize[] = "size";
inline constexpr char kFormat[] = "format";
inline constexpr char kScale[] = "scale";
inline constexpr char kRelatedMultiPacks[] = "related_multi_packs";

}  // namespace sprite2bmp::sheet_keys
