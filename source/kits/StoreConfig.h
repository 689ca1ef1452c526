#pragma once

// Compiled-in store addresses, set with the CMake cache variables
// SOLIVAN_STORE_CATALOGUE_URL and SOLIVAN_STORE_WEBSITE_URL.
namespace StoreConfig
{
    // The catalogue endpoint: an https:// address whose path ends in "/catalogue.json".
    extern const char* const catalogueUrl;

    // The maker's product page, opened from the store view.
    extern const char* const websiteUrl;
}
