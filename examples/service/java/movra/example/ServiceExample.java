package movra.example;

import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

// A long-running program that ends cleanly when the launcher asks it to: on a systemd stop (SIGTERM), Ctrl+C in a
// console, or a Windows service stop.
public class ServiceExample {
    private static final CountDownLatch stopRequested = new CountDownLatch(1);

    // Called by the launcher on a thread of its own. It only asks main to finish and returns at once; main then
    // ends the work and returns, and the launcher exits with 0.
    public static void initiateExit(int code) {
        System.out.println("stop requested");
        stopRequested.countDown();
    }

    public static void main(String[] args) throws InterruptedException {
        System.out.println("service running");
        while (!stopRequested.await(1, TimeUnit.SECONDS)) {
            // One round of the real work goes here.
        }
        System.out.println("service stopped");
    }
}
