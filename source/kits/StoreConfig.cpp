/*
 * Gives both address constants their values from macros at build time.
 */
#include "StoreConfig.h"

namespace StoreConfig
{
    const char* const catalogueUrl = SOLIVAN_STORE_CATALOGUE_URL;
    const char* const websiteUrl = SOLIVAN_STORE_WEBSITE_URL;
}
