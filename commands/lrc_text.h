#pragma once

#include "base/text.h"

namespace velbrook {

// Lyrics in the LRC layout: lines that begin with time tags ("[mm:ss.xx]", also "[mm:ss]" and
// "[mm:ss.xxx]", several on a line) and hold the words sung at that time; lines of other tags
// ("[ar:...]") and plain lines may stand among them. Texts are GB18030.

// The lyrics of `original`, line by line as given (line ends as "\n", the last line ended too), with
// each timed line of `translation` right after the line of `original` that has the same time, under
// that line's time tag: the layout that players show as a line and its translation beneath. A
// translated line whose time no original line has follows the last original line before its time,
// with its own tag; translated lines without text or without a time tag are left out. An empty
// translation leaves the original as it is but for its line ends.
Text MergeTranslation(const Text& original, const Text& translation);

// Whether `lyrics` hold words: a line with text beyond its tags and spaces.
bool HasLyricWords(const Text& lyrics);

// Whether `lyrics` are nothing but the service's note that the song is music without words, such as
// "[00:00.00] 纯音乐，请欣赏": a single line of words, and those words one of the notes it writes.
bool IsMusicWithoutWordsNote(const Text& lyrics);

}  // namespace velbrook
