// The three programs of the family.  The current one, and the two earlier
// ones that users still run beside it.
#include "editions/editions.h"

#include "cls/tool_dialogue.h"
#include "decode/block_reader.h"
#include "text/cp866.h"

namespace ranvek {
namespace {

// Name prompt shared by both earlier editions; unlike the current one's, it states no length
// limit.
constexpr std::string_view kEarlierNamePrompt = "\nВВЕДИТЕ ИМЯ ВХОДНОГО ФАЙЛА:\n"_cp866;
// Heading format shared by both earlier editions; it puts no space between the text and the
// number, unlike the current "%s %d\n".
constexpr std::string_view kEarlierHeading = "%s%i\n";  // the number follows the sign = directly
// Exit-status help for ranvek and ranvek-b, which fail with -1 and -2; a Linux shell keeps only
// the low eight bits of a status, so these show as 255 and 254.
constexpr std::string_view kExitStatuses =
    "Код завершения: 0 - CLS-файл записан; -1 - входной файл не найден;\n"
    "-2 - выходной файл не записан (оболочка Linux показывает 255 и 254).\n"_cp866;

}  // namespace

// The current edition: it shows a banner, uses one tool parameter list for every tool, and takes
// 14 tool-path characters.
const Edition kRanvek = {
    .name = "ranvek",
    .exitStatusHelp = kExitStatuses,
    .banner = true,
    .namePrompt = "\nВВЕДИТЕ ИМЯ ВХОДНОГО ФАЙЛА (максимум 15 символов) :\n"_cp866,
    .headingFormat = "%s %d\n",
    .firstTool = {kFirstToolTitle, kToolParameters},
    .nextTool = {kNextToolTitle, kToolParameters},
    .toolPathChars = 14,
    .initialPlane = XYPlane,
    .inputFailedStatus = -1,
    .outputFailedStatus = -2,
    .reportBeforeClose = false,
    .keyIsExitStatus = false,
};

// Like kRanvek, except that it shows no banner, uses the earlier prompt and heading, gives tools
// after the first their own parameter list, and takes 15 tool-path characters.
const Edition kRanvekB = {
    .name = "ranvek-b",
    .exitStatusHelp = kExitStatuses,
    .banner = false,
    .namePrompt = kEarlierNamePrompt,
    .headingFormat = kEarlierHeading,
    .firstTool = {kFirstToolTitle, kToolParameters},
    .nextTool = {kNextToolTitle, kNextToolParameters},
    .toolPathChars = 15,
    .initialPlane = XYPlane,
    .inputFailedStatus = -1,
    .outputFailedStatus = -2,
    .reportBeforeClose = false,
    .keyIsExitStatus = false,
};

// The exit status is the key pressed at the end, and both failures give 1, so only this edition
// reports before closing; with plane 0, no plane is set until the first plane word.
const Edition kRanvekA = {
    .name = "ranvek-a",
    .exitStatusHelp =
        "Код завершения: код клавиши, нажатой в конце (13 - Enter, 27 - Esc);\n"
        "1 - входной файл не найден или выходной файл не записан.\n"_cp866,
    .banner = false,
    .namePrompt = kEarlierNamePrompt,
    .headingFormat = kEarlierHeading,
    .firstTool = {kFirstToolTitle, kToolParameters},
    .nextTool = {kNextToolTitle, kNextToolParameters},
    .toolPathChars = 15,
    .initialPlane = 0,  // INDRAMAT arcs before the first plane word write nothing
    .inputFailedStatus = 1,
    .outputFailedStatus = 1,
    .reportBeforeClose = true,
    .keyIsExitStatus = true,
};

}  // namespace ranvek
