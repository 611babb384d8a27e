package movra.test;

import java.nio.file.Files;
import java.nio.file.Path;

// A main class without secondInstance: main(READY STOP) writes READY and waits until the file STOP exists.
public class NoSecondInstance {
    public static void main(String[] args) throws Exception {
        Files.writeString(Path.of(args[0]), "ready");
        for (int i = 0; i < 600 && !Files.exists(Path.of(args[1])); i++) {
            Thread.sleep(100);
        }
    }
}
