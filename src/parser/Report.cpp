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
            console::writeEnded(msg::unionIncompatible);
            return;
        case Status::diffIncompatible:
            console::writeEnded(msg::diffIncompatible);
            return;
        case Status::renameCountDiffers:
            console::writeEnded(msg::renameCount);
            return;
        case Status::intersectIncompatible:
            console::writeEnded(msg::intersectIncompatible);
            return;
        case Status::divisorNameMissing:
            console::writeEnded(msg::divisorNameMissing);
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
