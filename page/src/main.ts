// The page's script: everything starts here.
import { boot } from "./boot";
import { exposeTestSeam } from "./test-seam";

exposeTestSeam();
boot();
