/*
 * Turns the status of a core operation into console text and a hint. report drops a status that
 * did not fail, has reportOnce write the message as often as the status counts, and then passes
 * the status to the hints. The messages go out at once through the console, while the hint is only
 * noted and appears when the statement's hints are given.
 */
#include "parser/Report.h"

#include "common/Console.h"
#include "common/Messages.h"
#include "parser/Hints.h"

namespace {

// The way of writing differs by case and is part of the output: a plain insertion adds no line
// end, so whatever is printed next continues on the same line, while endLine finishes the line.
void reportOnce(const Status& status) {
    switch (status.code()) {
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
        // writeEnded is for texts that carry their own line end, so none is added here.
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
        case Status::saveFailed:
            // The subject stands between two fixed parts, and only the last goes through endLine,
            // so the whole message stays on one line.
            console::out() << msg::saveFailedBefore << status.subject();
            console::endLine(msg::fileFailedAfter);
            return;
        case Status::openFailed:
            console::out() << msg::openFailedBefore << status.subject();
            console::endLine(msg::fileFailedAfter);
            return;
        case Status::openCycle:
            console::out() << msg::openCycleBefore << status.subject();
            console::endLine(msg::openCycleAfter);
            return;
        case Status::syntaxError:
            console::endLine(msg::syntaxError);
            return;
        case Status::syntaxError1:
            console::endLine(msg::syntaxError1);
            return;
        case Status::syntaxError2:
            console::endLine(msg::syntaxError2);
            return;
        case Status::syntaxError3:
            console::endLine(msg::syntaxError3);
            return;
        case Status::invalidAttributeType:
            // Here the subject comes last, so it is the part that ends the line.
            console::out() << msg::invalidAttributeType;
            console::endLine(status.subject());
            return;
        case Status::updateNoAttribute:
            console::endLine(msg::updateNoAttribute);
            return;
        case Status::updateWrongType:
            console::endLine(msg::updateWrongType);
            return;
    }
}

}  // namespace

void report(const Status& status) {
    if (!status.failed()) return;
    // A status that counts three failures prints its message three times but is passed to the
    // hints once.
    for (std::size_t i = 0; i < status.count(); ++i)
        reportOnce(status);
    hints::noteAbout(status);
}
