#pragma once
// The sound manager's own texts, in Shift-JIS (code page 932). Formats take printf arguments.

// "ファイル読み込みエラー"
inline constexpr char kSoundFileReadError[] = "\x83t\x83@\x83" "C\x83\x8B\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x83G\x83\x89\x81[";
// "■SoundControl error:ファイル ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s が見つかりません\n": the sound type, the data number and the path.
inline constexpr char kSoundFileMissingFormat[] =
    "\x81\xA1SoundControl error:\x83t\x83@\x83" "C\x83\x8B \xBC\xBD\xC3\xD1" "DB\xC0\xB2\xCC\xDF%d-%d:%s "
    "\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n";
// "■SoundControl error:ファイル ｼｽﾃﾑDBﾀｲﾌﾟ%d-%d:%s はMIDIファイルとして再生できません\n": a MIDI record whose file
// holds no piece to play (shown in a test play).
inline constexpr char kMidiFileRefusedFormat[] =
    "\x81\xA1SoundControl error:\x83t\x83@\x83" "C\x83\x8B \xBC\xBD\xC3\xD1" "DB\xC0\xB2\xCC\xDF%d-%d:%s "
    "\x82\xCDMIDI\x83t\x83@\x83" "C\x83\x8B\x82\xC6\x82\xB5\x82\xC4\x8D\xC4\x90\xB6\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\n";
