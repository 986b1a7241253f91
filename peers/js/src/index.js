// The external application's side of the Fenwa exchange folder, for Node and
// Electron: the same functions and errors as the Python peer, named the
// JavaScript way, each returning a Promise.
//
//   import * as fx from "fenwa-exchange";
//   if (await fx.writeSelection(folder, ["0Kk7FTOJr3ye0dqfNNr2Av"]))
//     if (!(await fx.waitForAnswer(folder, { timeout: 5000 }))) throw new Error("no answer");
//   console.log(await fx.readProperties(folder));   // null: no Properties.fenwa
//
// Reads hand a file over only once it has settled (the plug-in writes its
// files in place). A missing file reads as null; a missing exchange folder
// rejects with ExchangeFolderNotFound, a file that cannot be read or written
// with ExchangeError. No file the plug-in writes is ever removed.
export {
  decode, encode, joinLines, modelFromText, propertiesFromText, selectionFromText, selectionText, splitProperty, trim,
  unescapeLine,
} from "./codec.js";
export { ExchangeError, ExchangeFolderNotFound } from "./errors.js";
export {
  MODEL_FILE, PROPERTIES_FILE, SELECTION_FILE, SETTLE, exchangeFile, readBytes, readModel, readProperties,
  readSelection, readSettled, replaceFile,
} from "./files.js";
export { waitForAnswer, writeModel, writeSelection } from "./answers.js";
export { watch } from "./watching.js";
export { READ_NOW_MESSAGE, WINDOW_CLASS, poke } from "./window.js";
