#pragma once
// The game's store identifier under the recording host's "IDs" key, named
// after this process, for the host's game detection.
namespace hook {

// Writes "steamappid_%X" or "upc_product_id_%X" when the key exists and the
// environment names the game.
void WriteGameId();
// Deletes both values of this process.
void DeleteGameIds();

} // namespace hook
