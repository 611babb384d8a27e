package movra.test;

import java.nio.file.Files;
import java.nio.file.Path;

// Has no initiateExit: runs until the file named by its first argument exists.
public class NoExit {
    public static void main(String[] args) throws InterruptedException {
        System.out.println("ready");
        System.out.flush();
        Path release = Path.of(args[0]);
        while (!Files.exists(release)) {
            Thread.sleep(20);
        }
        System.out.println("still running");
    }
}
