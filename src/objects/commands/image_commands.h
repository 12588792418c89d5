// The image vocabulary: the commands of every kind built on the image object
// (images, message windows, buttons and the wait icons), and the `?hit`
// query that the image-like kinds on the screen take after it. The message
// and button kinds list these two in front of their own vocabularies.
#pragma once

#include "objects/command_call.h"
#include "objects/kinds/image_object.h"

namespace vnrun {

using TImageCall = TCommandCall<TRukImageLikeObject>;

extern const TVocabulary<TImageCall> kImageVocabulary;
extern const TVocabulary<TImageCall> kHitVocabulary;

}  // namespace vnrun
