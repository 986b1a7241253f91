// Message 1025 (WM_USER + 1) to the plug-in's window of class Tfrm_fenwa
// makes it read the exchange files at once. Node has no call that posts a
// window message without a native module, so poke() tells that it did not:
// use `fenwa-peer poke` from the kit, or rely on the plug-in's one-second poll.
export const WINDOW_CLASS = "Tfrm_fenwa";
export const READ_NOW_MESSAGE = 0x0401;

/** Resolves to true when message 1025 was posted; here always false. */
export async function poke() {
  return false;
}
