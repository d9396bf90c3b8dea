#pragma once
// The texts that the fonts, the text icons and the text windows show (Shift-JIS bytes).

// "ＭＳ ゴシック": the face used when a game names none, and in place of a face that cannot be created.
inline constexpr char kDefaultFontFace[] = "\x82l\x82r \x83S\x83V\x83" "b\x83N";
// "のフォントがありせんでした": second line of the report of a face that cannot be created (the first line
// is the face name).
inline constexpr char kFontMissingText[] =
    "\x82\xCC\x83t\x83H\x83\x93\x83g\x82\xAA\x82\xA0\x82\xE8\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";
// "ファイル読み込みエラー": the caption of a file that cannot be read.
inline constexpr char kFileReadErrorCaption[] =
    "\x83t\x83@\x83" "C\x83\x8B\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x83G\x83\x89\x81[";
