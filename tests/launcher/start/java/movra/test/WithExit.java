package movra.test;

import java.util.concurrent.CountDownLatch;

// Runs until the launcher asks it to end through initiateExit.
public class WithExit {
    private static final CountDownLatch exitRequested = new CountDownLatch(1);

    public static void initiateExit(int code) {
        System.out.println("initiateExit(" + code + ")");
        System.out.flush();
        exitRequested.countDown();
    }

    public static void main(String[] args) throws InterruptedException {
        System.out.println("ready");
        System.out.flush();
        exitRequested.await();
        System.out.println("main returns");
    }
}
