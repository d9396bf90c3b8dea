#pragma once
// The texts that the numbered pictures and the screen effects show (Shift-JIS bytes).

// "■PictureControl error:ファイル %s が見つかりません\n": a picture file that cannot be opened (the box's
// caption is kFileReadErrorCaption of text_messages.h).
inline constexpr char kPictureControlMissingFormat[] =
    "\x81\xA1PictureControl error:\x83t\x83@\x83" "C\x83\x8B %s \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC"
    "\x82\xB9\x82\xF1\n";
// "■RePictureControl error:ファイル %s が見つかりません\n": the same while the images are rebuilt.
inline constexpr char kRePictureControlMissingFormat[] =
    "\x81\xA1RePictureControl error:\x83t\x83@\x83" "C\x83\x8B %s \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC"
    "\x82\xB9\x82\xF1\n";
// "分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d": a split finer than the image.
inline constexpr char kPictureSplitTooLargeFormat[] =
    "\x95\xAA\x8A\x84\x90\x94\x82\xAA\x89\xE6\x91\x9C\x83T\x83" "C\x83Y\x82\xE6\x82\xE8\x91\xE5\x82\xAB\x82\xB7\x82\xAC"
    "\x82\xDC\x82\xB7\x81I \x89\xA1%d\x95\xAA\x8A\x84 \x8F" "c%d\x95\xAA\x8A\x84  \x83T\x83" "C\x83YX=%d Y=%d";
// "エラー【ピクチャ】パターン番号が大きすぎます！ > パターン%d": a pattern beyond the picture's pieces.
inline constexpr char kPicturePatternTooLargeFormat[] =
    "\x83G\x83\x89\x81[\x81y\x83s\x83N\x83`\x83\x83\x81z\x83p\x83^\x81[\x83\x93\x94\xD4\x8D\x86\x82\xAA\x91\xE5\x82\xAB"
    "\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81I > \x83p\x83^\x81[\x83\x93%d";
// "※ディレイが設定されていた場合は、↓の位置とは異なります": its second line.
inline constexpr char kPicturePatternDelayHint[] =
    "\x81\xA6\x83" "f\x83" "B\x83\x8C\x83" "C\x82\xAA\x90\xDD\x92\xE8\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xBD\x8F\xEA"
    "\x8D\x87\x82\xCD\x81" "A\x81\xAB\x82\xCC\x88\xCA\x92u\x82\xC6\x82\xCD\x88\xD9\x82\xC8\x82\xE8\x82\xDC\x82\xB7";
// "■SetTransition error:トランジション画像 %s が読み込めません": a transition graphic that cannot be loaded
// (shown in a test play; the transition then fades plainly).
inline constexpr char kTransitionGraphicMissingFormat[] =
    "\x81\xA1SetTransition error:\x83g\x83\x89\x83\x93\x83W\x83V\x83\x87\x83\x93\x89\xE6\x91\x9C %s \x82\xAA\x93\xC7"
    "\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1";
// The neutral value of a failed string read: no box for a picture named by it.
inline constexpr char kPictureErrorName[] = "<<ERROR>>";
