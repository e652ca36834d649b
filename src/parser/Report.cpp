#include "parser/Report.h"

#include "common/Console.h"
#include "common/Messages.h"

void report(Status status) {
    switch (status) {
        case Status::ok:
            return;
        case Status::relationNotFound:
            console::out() << msg::relationNotFound;
            return;
        case Status::attributeNotFound:
            console::out() << msg::attributeNotFound;
            return;
        case Status::sizesDiffer:
            console::out() << msg::insertSizes;
            return;
        case Status::attributesDiffer:
            console::out() << msg::insertAttributes;
            return;
        case Status::indexOutOfBounds:
            console::endLine(msg::deleteOutOfBounds);
            return;
        case Status::unionIncompatible:
            console::out() << msg::unionIncompatible << std::flush;
            return;
        case Status::diffIncompatible:
            console::out() << msg::diffIncompatible << std::flush;
            return;
        case Status::renameCountDiffers:
            console::out() << msg::renameCount << std::flush;
            return;
        case Status::intersectIncompatible:
            console::out() << msg::intersectIncompatible << std::flush;
            return;
        case Status::divisorNameMissing:
            console::out() << msg::divisorNameMissing << std::flush;
            return;
        case Status::sortKeyNotFound:
            console::endLine(msg::sortNoAttribute);
            return;
        case Status::groupAttributeNotFound:
            console::endLine(msg::groupNoAttribute);
            return;
        case Status::groupNeedsInteger:
            console::endLine(msg::groupNotInteger);
            return;
        case Status::notEnoughMemory:
            console::endLine(msg::notEnoughMemory);
            return;
        case Status::interrupted:
            console::endLine(msg::interrupted);
            return;
    }
}
