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
            console::out() << msg::unionIncompatible;
            console::lineEnded();
            return;
        case Status::diffIncompatible:
            console::out() << msg::diffIncompatible;
            console::lineEnded();
            return;
        case Status::renameCountDiffers:
            console::out() << msg::renameCount;
            console::lineEnded();
            return;
    }
}
